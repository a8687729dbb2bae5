# vtl_add_layer(FOLDER DEPENDS ...): the library of one folder of the sources under VTL_ROOT,
# seeing only its own headers and those of the libraries it links (see the top CMakeLists.txt).
# Shared by the build and the fuzz targets' project, which compiles the same libraries with the
# fuzzer's instrumentation.
function(vtl_add_layer folder)
  cmake_parse_arguments(LAYER "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${VTL_ROOT}/${folder}/*.cpp)
  # The platform layer has one header per interface in its folder and an implementation of each
  # for every system in posix/ or windows/; the build takes the one for its target.
  if(folder STREQUAL "platform")
    if(WIN32)
      set(system windows)
    else()
      set(system posix)
    endif()
    file(GLOB system_sources CONFIGURE_DEPENDS ${VTL_ROOT}/${folder}/${system}/*.cpp)
    list(APPEND sources ${system_sources})
  endif()
  list(FILTER sources EXCLUDE REGEX ".*_main\\.cpp$")
  set(view ${CMAKE_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${view})
  file(CREATE_LINK ${VTL_ROOT}/${folder} ${view}/${folder} SYMBOLIC)
  add_library(vtl_${folder} STATIC ${sources})
  target_include_directories(vtl_${folder} PUBLIC ${view})
  target_link_libraries(vtl_${folder} PUBLIC ${LAYER_DEPENDS})
endfunction()
