/*
 * Returns the version text that the build passes in as a macro.
 */
#include "misc/Version.h"

#ifndef TAVLO_VERSION_TEXT
#error "TAVLO_VERSION_TEXT is set by the build from project(VERSION)"
#endif

namespace Version {

const char *text()
{
    return TAVLO_VERSION_TEXT;
}

} // namespace Version
