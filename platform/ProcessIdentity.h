#pragma once

// True when this process runs with the superuser's rights (effective user id 0 on Unix).
bool runsAsSuperuser();
