// The translation unit the test programs' precompiled header is made with (see CMakeLists.txt).
