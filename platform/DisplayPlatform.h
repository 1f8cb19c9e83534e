#pragma once

// Picks a Qt platform plug-in that can embed a foreign window; call before QApplication exists.
void chooseEmbeddingDisplayPlatform();
