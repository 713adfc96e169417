// lumatra: the multiple-document image viewer.
#include "app/LumatraApp.h"
#include "res/Resources.h"

// The one application object, built before main runs.
CLumatraApp theApp;

int main(int argc, char** argv) {
  res::RegisterResources();
  return AfxWinMain(argc, argv);
}
