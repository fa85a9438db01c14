# The layer check, run as a test: cmake -DSOURCE_DIR=... -DLAYERS=... -DPICTURE=... -P this.
# Fails when a file of a layer includes a header of a folder that its library does not link
# (the folders it may include come from the targets, see cmake/layers.cmake), or when the
# picture in docs/architecture.md is not the one the targets draw.
cmake_minimum_required(VERSION 3.25)
include(${LAYERS})

# Besides the layers: the resource ids (a header of numbers every layer may use), the code
# from elsewhere in third_party/ (see its README), and the
# stand-in, which is the platform of the native build and so shares the platform's headers.
set(TARNWELL_ALLOWED_standin "standin;platform")
list(APPEND TARNWELL_ALLOWED_platform standin)
list(APPEND TARNWELL_CHECKED_FOLDERS standin)

set(failures "")
foreach(folder ${TARNWELL_CHECKED_FOLDERS})
  file(GLOB sources ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h
       ${SOURCE_DIR}/${folder}/*.in)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" included "${line}")
      if(NOT included STREQUAL "resources" AND NOT included STREQUAL "third_party" AND
         NOT included IN_LIST TARNWELL_ALLOWED_${folder})
        file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
        string(APPEND failures "  ${name}: ${line} (${folder} may include: ${TARNWELL_ALLOWED_${folder}})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

file(READ ${PICTURE} picture)
file(READ ${SOURCE_DIR}/docs/architecture.md document)
string(FIND "${document}" "```mermaid\n${picture}```" at)
if(at EQUAL -1)
  string(APPEND failures "  docs/architecture.md does not hold the picture the targets draw:\n```mermaid\n${picture}```\n")
endif()

if(failures)
  message(FATAL_ERROR "The layers are broken:\n${failures}")
endif()
message(STATUS "Every include points downward; the picture matches the targets.")
