/*
 * Thin wrappers over dlopen and dlsym that put a readable reason into Problem instead of reporting
 * failure by a return code alone.
 */
#include "platform/common/linux/LoadedLibrary.h"

#include <dlfcn.h>

namespace platform {

void* OpenLibrary(const char* file, std::string& problem) {
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    problem = error != nullptr ? error : file;
  }
  return library;
}

void* LookUpInLibrary(void* library, const char* file, const char* name, std::string& problem) {
  void* address = dlsym(library, name);
  // Problem is written only while it is empty, so after several look-ups it names the first symbol
  // that was missing.
  if (address == nullptr && problem.empty()) problem = std::string(file) + " has no " + name;
  return address;
}

}  // namespace platform
