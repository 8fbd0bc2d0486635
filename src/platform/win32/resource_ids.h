#pragma once
// Identifiers of the executable's resources, shared by resources.rc and the
// code that loads them.

// The application icon (window classes, the taskbar, Explorer).
#define IDI_APPICON 1
