// Name of the build this library was compiled for.
extern const char* const korvel_build_name = KORVEL_BUILD_NAME;
