# The layers of the program, read from the CMake targets: each folder's library and the
# libraries it links. tarnwell_write_layers() writes what the layer check needs (for each
# folder, the folders it may include: its own and those of the libraries below it) and the
# picture of the layers for docs/architecture.md.

# The folder of each layer's target, bottom up.
set(TARNWELL_LAYER_TARGETS tarnwell_platform tarnwell_toolkit tarnwell_net tarnwell_core
    tarnwell_ui tarnwell_app tarnwell-check)

function(tarnwell_folder_of target out)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir})
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# The layer targets that target links, directly and through the ones it links.
function(tarnwell_layers_below target out)
  set(found "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(links ${current} LINK_LIBRARIES)
    if(NOT links)
      continue()
    endif()
    foreach(link ${links})
      if(link IN_LIST TARNWELL_LAYER_TARGETS AND NOT link IN_LIST found)
        list(APPEND found ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(tarnwell_write_layers file picture)
  set(text "# Written by cmake/layers.cmake from the targets: the folders each folder may include.\n")
  set(graph "flowchart BT\n")
  foreach(target ${TARNWELL_LAYER_TARGETS})
    tarnwell_folder_of(${target} folder)
    tarnwell_layers_below(${target} below)
    set(allowed ${folder})
    foreach(lower ${below})
      tarnwell_folder_of(${lower} lowerFolder)
      list(APPEND allowed ${lowerFolder})
    endforeach()
    string(APPEND text "set(TARNWELL_ALLOWED_${folder} \"${allowed}\")\n")
    string(APPEND text "list(APPEND TARNWELL_CHECKED_FOLDERS ${folder})\n")
    # The picture: one arrow for each library a layer links directly.
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(link ${links})
      if(link IN_LIST TARNWELL_LAYER_TARGETS)
        tarnwell_folder_of(${link} linkFolder)
        string(APPEND graph "  ${folder} --> ${linkFolder}\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${file} "${text}")
  file(WRITE ${picture} "${graph}")
endfunction()
