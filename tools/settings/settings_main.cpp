// AmbrixSettings.exe: the settings window (being built; the window follows).
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 0; }
