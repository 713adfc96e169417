/*
 * Defines the single variable behind the JPG library choice.
 */
#include "app/dialogs/JpegLib.h"

int g_nJpegLib = JPEGLIB_ORVO;
