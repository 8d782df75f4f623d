#pragma once
// The screen's vertical DPI (LOGPIXELSY); a test may fix it (0 reads the screen again).
int AfxGetDpi();
void AfxSetDpiOverride(int dpi);
