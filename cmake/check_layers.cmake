# The include rules of the tree, checked on its sources: the layers, bottom
# up, each with the layers it may include (itself always); the shells, which
# may include every layer and themselves but never another shell; and the
# tests, which may include anything. A folder with C or C++ sources that is
# in none of these lists fails too, so that a new one gets its place here.
# Run with -DSOURCE_DIR=...
cmake_policy(VERSION 3.22)
set(layers
  "engine:"
  "shell:engine"
  "resources:"
  "gui:engine resources"
  "panel:engine resources gui"
  "x11:engine resources gui panel"
  "daw:engine shell resources gui panel x11")
set(shells plugin lv2 desktop tools installer clap vst3 web)
set(anything tests)

set(folders "")
set(layer_names "")
foreach(entry ${layers})
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 name)
  list(APPEND layer_names ${name})
  set(may_${name} ${name})
  list(LENGTH parts count)
  if(count GREATER 1)
    list(GET parts 1 below)
    separate_arguments(below)
    list(APPEND may_${name} ${below})
  endif()
  list(APPEND folders ${name})
endforeach()
foreach(name ${shells})
  set(may_${name} ${name} ${layer_names})
  list(APPEND folders ${name})
endforeach()
list(APPEND folders ${anything})

# Every top-level folder with sources: the ones an include may name.
file(GLOB entries RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(found "")
set(top "")
foreach(entry ${entries})
  if(IS_DIRECTORY "${SOURCE_DIR}/${entry}" AND NOT entry MATCHES "^(\\.|build)")
    list(APPEND top ${entry})
    file(GLOB_RECURSE code "${SOURCE_DIR}/${entry}/*.h" "${SOURCE_DIR}/${entry}/*.hpp" "${SOURCE_DIR}/${entry}/*.c"
         "${SOURCE_DIR}/${entry}/*.cpp")
    if(code AND NOT entry IN_LIST folders)
      string(APPEND found "\n  ${entry}/ holds sources but is in no list of cmake/check_layers.cmake")
    endif()
  endif()
endforeach()

foreach(folder ${folders})
  if(folder IN_LIST anything OR NOT IS_DIRECTORY "${SOURCE_DIR}/${folder}")
    continue()
  endif()
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp" "${SOURCE_DIR}/${folder}/*.c"
       "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source ${sources})
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      set(bad FALSE)
      if(line MATCHES "\"\\.\\./")
        set(bad TRUE)
      elseif(line MATCHES "\"([A-Za-z0-9_.-]+)/")
        set(named ${CMAKE_MATCH_1})
        if(named IN_LIST top AND NOT named IN_LIST may_${folder})
          set(bad TRUE)
        endif()
      endif()
      if(bad)
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
        string(STRIP "${line}" line)
        string(APPEND found "\n  ${name}: ${line} (${folder}/ may include ${may_${folder}})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes against the layers:${found}")
endif()
