#pragma once

// The library's version, the project's one version number (CMake's
// project(VERSION)), as "MAJOR.MINOR.PATCH". The C interface, the .NET
// assembly and tavlo --version all report this.
namespace Version {

const char *text();

} // namespace Version
