# Run by `cmake --install` after the files are in place: the desktop learns of the JPP type, the
# entry's MIME types and the icons only from their caches. Staged installs (DESTDIR, as package
# builds make) are left alone; the packages' triggers update the caches where they land. The
# caches are written only in a data folder the desktop reads (XDG_DATA_DIRS, by default
# /usr/local/share and /usr/share) or where they already exist, so a scratch prefix stays as
# installed.
#
# Expects lumatra_datadir (the data folder, relative to the prefix).
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(share "${CMAKE_INSTALL_PREFIX}/${lumatra_datadir}")
set(data_dirs "$ENV{XDG_DATA_DIRS}")
if(data_dirs STREQUAL "")
  set(data_dirs "/usr/local/share:/usr/share")
endif()
string(REPLACE ":" ";" data_dirs "${data_dirs}")
set(read_by_desktop OFF)
foreach(dir IN LISTS data_dirs)
  get_filename_component(dir "${dir}" ABSOLUTE)
  get_filename_component(here "${share}" ABSOLUTE)
  if(dir STREQUAL here)
    set(read_by_desktop ON)
  endif()
endforeach()

# Each cache: the tool, its folder, the file it writes, the tool's arguments.
function(lumatra_update_cache tool folder cache)
  find_program(program ${tool} NO_CACHE)
  if(NOT program OR NOT IS_DIRECTORY "${folder}")
    return()
  endif()
  if(NOT read_by_desktop AND NOT EXISTS "${folder}/${cache}")
    return()
  endif()
  message(STATUS "Updating: ${folder}/${cache}")
  execute_process(COMMAND ${program} ${ARGN} "${folder}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(WARNING "${tool} ${folder} failed (${status}); the desktop may not see the new files")
  endif()
endfunction()

lumatra_update_cache(update-mime-database "${share}/mime" mime.cache)
lumatra_update_cache(update-desktop-database "${share}/applications" mimeinfo.cache -q)
# An icon cache outside a theme's own folder (no index.theme) is only refreshed where one exists.
if(EXISTS "${share}/icons/hicolor/index.theme" OR EXISTS "${share}/icons/hicolor/icon-theme.cache")
  lumatra_update_cache(gtk-update-icon-cache "${share}/icons/hicolor" icon-theme.cache -q -t -f)
endif()
