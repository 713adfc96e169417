// lumatra: the multiple-document image viewer.
#include "app/LumatraApp.h"
#include "platform/MainGuard.h"

// The one application object, built before main runs.
CLumatraApp theApp;

int main(int argc, char** argv) { return RunGuarded("lumatra", AfxWinMain, argc, argv); }
