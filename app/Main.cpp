// lumatra: the multiple-document image viewer.
#include "app/LumatraApp.h"

// The one application object, built before main runs.
CLumatraApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
