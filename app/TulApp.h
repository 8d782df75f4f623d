#pragma once
// The application object as the dialogs reach it: the registered application core.
class CTULExecApp;

// The application object while it exists, else null.
CTULExecApp* TulApp();
