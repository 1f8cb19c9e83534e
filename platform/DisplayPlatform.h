#pragma once

// Picks a Qt platform plug-in that can embed a foreign window, set up for raster painting only,
// and starts what the first frame needs from the system meanwhile; call before QApplication exists.
void chooseEmbeddingDisplayPlatform();
