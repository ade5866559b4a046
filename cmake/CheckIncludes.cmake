# Which source folders each folder may include: the arrows between the libraries.
#   cmake -DROOT=<source dir> -P cmake/CheckIncludes.cmake
# Fails, naming every file and line, when a source includes a folder its folder may not use, or when the
# engine includes a widget. A folder always includes itself.
#
# Platform is our layer on the operating system and knows no type of Takekeeper; Media writes movies (the
# ProRes encoder, the QuickTime writer) and Vision reads pictures (the text recogniser, the board finder),
# both on Platform alone and knowing no type of Takekeeper either; the recorder writes through Media, the
# channel's readers and the display trigger read through Vision; Values are the small values every engine
# library passes around; the bridge speaks to the card and knows no channel; the recorder knows no channel,
# session or clip name; a trigger decides from frames, not from the session; the engine and the session know
# no widget; views reach the session and its channels, never the bridge; the card driver is a card, not part
# of the application: it shares only the card's interface.
#
# Inside UI, one folder per window: the shell assembles the other windows and may include every folder of
# UI; every other window includes only its own folder and Common, what several windows draw with; Common
# includes no window.
cmake_minimum_required(VERSION 3.25)

set(allowed_Platform)
set(allowed_Media Platform)
set(allowed_Vision Platform)
set(allowed_Values Platform)
set(allowed_Bridge card Platform)
set(allowed_Record Media Values Platform)
set(allowed_Take Values Platform)
set(allowed_Trigger Bridge Vision Values Platform)
set(allowed_Capture Bridge Record Take Trigger Media Vision Values Platform)
set(allowed_App Capture Bridge Record Take Trigger Media Values Platform)
set(allowed_UI App Capture Record Take Trigger Values Platform)
set(allowed_Main UI App Capture Record Take Trigger Values Platform)
set(folders Platform Media Vision Values Bridge Record Take Trigger Capture App UI Main)
set(engine Platform Media Vision Values Bridge Record Take Trigger Capture App)
set(driver_allowed card)
set(ui_windows Shell Multiview RecBar QuickNaming TakePanel Settings Common)
set(ui_shared Common)

if(NOT ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

set(faults)

# Appends a fault for every quoted include of file that names a folder outside allowed (and outside own).
function(check_file file own allowed widgets_banned)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  file(RELATIVE_PATH rel "${ROOT}" "${file}")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/")
      set(target "${CMAKE_MATCH_1}")
      if(NOT target STREQUAL own AND NOT target IN_LIST allowed)
        list(APPEND faults "${rel}: ${own} may not include ${target}: ${line}")
      endif()
    endif()
    if(widgets_banned AND line MATCHES "#[ \t]*include[ \t]*<(QtWidgets/|QWidget|QApplication|QMainWindow|QDialog|QMessageBox)")
      list(APPEND faults "${rel}: ${own} knows no widget: ${line}")
    endif()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

# Appends a fault for every include of a UI folder that file's window may not use, and for a source of UI
# outside the windows' folders.
function(check_window file)
  file(RELATIVE_PATH rel "${ROOT}/src/UI" "${file}")
  string(REGEX MATCH "^[^/]+/" window "${rel}")
  string(REGEX REPLACE "/$" "" window "${window}")
  if(NOT window IN_LIST ui_windows)
    list(JOIN ui_windows ", " names)
    list(APPEND faults "src/UI/${rel}: every source of UI lives in one of its folders (${names})")
    set(faults "${faults}" PARENT_SCOPE)
    return()
  endif()
  if(window STREQUAL "Shell")
    set(allowed ${ui_windows})
  elseif(window IN_LIST ui_shared)
    set(allowed ${window})
  else()
    set(allowed ${window} ${ui_shared})
  endif()
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"UI/")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*\"UI/([A-Za-z0-9_]+)/")
      list(APPEND faults "src/UI/${rel}: UI/${window} includes a header outside UI's folders: ${line}")
    elseif(NOT CMAKE_MATCH_1 IN_LIST allowed)
      list(APPEND faults "src/UI/${rel}: UI/${window} may not include UI/${CMAKE_MATCH_1}: ${line}")
    endif()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources "${ROOT}/src/${folder}/*.h" "${ROOT}/src/${folder}/*.cpp")
  set(banned FALSE)
  if(folder IN_LIST engine)
    set(banned TRUE)
  endif()
  foreach(source IN LISTS sources)
    check_file("${source}" "${folder}" "${allowed_${folder}}" ${banned})
    if(folder STREQUAL "UI")
      check_window("${source}")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE driver_sources "${ROOT}/drivers/*.h" "${ROOT}/drivers/*.cpp")
foreach(source IN LISTS driver_sources)
  check_file("${source}" "drivers" "${driver_allowed}" TRUE)
endforeach()

if(faults)
  list(LENGTH faults count)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${count} include(s) cross a forbidden arrow:\n${text}")
endif()
message(STATUS "Every include keeps to the arrows between the libraries.")
