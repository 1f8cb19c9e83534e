/*
 * Does nothing on Windows, so Qt's own plug-in choice stands.
 */
#include "DisplayPlatform.h"

void chooseEmbeddingDisplayPlatform() {}
