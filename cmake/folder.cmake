# Included by each src/<folder>/CMakeLists.txt: adds every .cpp of the folder to the library.
file(GLOB _kx_folder_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
target_sources(keraxon PRIVATE ${_kx_folder_srcs})
