// libzip, with the crypto library it pulls in about 1.5 MiB at rest, is only used for folder
// uploads and downloaded archives: it is loaded with the first call, not at start. These
// definitions stand in for the library's own; each finds its namesake once and calls it.
#include <zip.h>

#include <dlfcn.h>

#include <cstdarg>
#include <stdexcept>
#include <string>

namespace {

// The handle sits in a function-local static, so threads that make their first calls at the same
// moment wait while one of them runs the lambda, and later calls just read the pointer.
void* ZipLibrary()
{
    // Kept for the process; a failed load throws, and the next call tries again.
    static void* const Lib = [] {
        // The names are tried in this order and the first that loads wins. RTLD_NOW binds the
        // symbols here, so an unresolved one shows up as a failed load and not in the middle of a
        // later call; RTLD_LOCAL keeps the library's names out of the global scope, where the same
        // names are defined below.
        for (const char* name : {"libzip.so.4", "libzip.so.5"})
            if (void* lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL))
                return lib;
        // dlerror describes the latest failure, so the text is about the last name tried. It may
        // return null, which must not reach std::string.
        const char* why = ::dlerror();
        throw std::runtime_error(std::string("Cannot load libzip: ") + (why ? why : "not found"));
    }();
    return Lib;
}

// F is the function pointer type to cast to. dlsym knows nothing of signatures, so F has to match
// the library's prototype exactly.
template <typename F>
F ZipSymbol(const char* AName)
{
    // The lookup goes through the library's own handle. A search of the global scope could find
    // the forwarding definition of the same name in this program, which would then call itself.
    void* f = ::dlsym(ZipLibrary(), AName);
    if (!f)
        throw std::runtime_error(std::string("libzip lacks ") + AName);
    return reinterpret_cast<F>(f);
}

} // namespace

// For zip_fclose this makes a function whose static f is the result of ZipSymbol for the string
// "zip_fclose". If the lookup throws, f stays uninitialised and the next call looks again, so a
// first call can end in a C++ exception instead of a libzip error code.
#define PXN_ZIP_CALL(R, NAME, PARAMS, ARGS)                                                                        \
    R NAME PARAMS                                                                                                  \
    {                                                                                                              \
        static const auto f = ZipSymbol<R(*) PARAMS>(#NAME);                                                       \
        return f ARGS;                                                                                             \
    }

extern "C" {
PXN_ZIP_CALL(int, zip_close, (zip_t * a), (a))
PXN_ZIP_CALL(zip_int64_t, zip_dir_add, (zip_t * a, const char* b, zip_flags_t c), (a, b, c))
PXN_ZIP_CALL(void, zip_discard, (zip_t * a), (a))
PXN_ZIP_CALL(int, zip_error_code_zip, (const zip_error_t* a), (a))
PXN_ZIP_CALL(void, zip_error_fini, (zip_error_t * a), (a))
PXN_ZIP_CALL(void, zip_error_init, (zip_error_t * a), (a))
PXN_ZIP_CALL(void, zip_error_set, (zip_error_t * a, int b, int c), (a, b, c))
PXN_ZIP_CALL(const char*, zip_error_strerror, (zip_error_t * a), (a))
PXN_ZIP_CALL(zip_int64_t, zip_error_to_data, (const zip_error_t* a, void* b, zip_uint64_t c), (a, b, c))
PXN_ZIP_CALL(int, zip_fclose, (zip_file_t * a), (a))
PXN_ZIP_CALL(zip_int64_t, zip_file_add, (zip_t * a, const char* b, zip_source_t* c, zip_flags_t d), (a, b, c, d))
PXN_ZIP_CALL(int, zip_file_get_external_attributes,
             (zip_t * a, zip_uint64_t b, zip_flags_t c, zip_uint8_t* d, zip_uint32_t* e), (a, b, c, d, e))
PXN_ZIP_CALL(zip_file_t*, zip_fopen_index, (zip_t * a, zip_uint64_t b, zip_flags_t c), (a, b, c))
PXN_ZIP_CALL(zip_int64_t, zip_fread, (zip_file_t * a, void* b, zip_uint64_t c), (a, b, c))
PXN_ZIP_CALL(zip_error_t*, zip_get_error, (zip_t * a), (a))
PXN_ZIP_CALL(const char*, zip_get_name, (zip_t * a, zip_uint64_t b, zip_flags_t c), (a, b, c))
PXN_ZIP_CALL(zip_int64_t, zip_get_num_entries, (zip_t * a, zip_flags_t b), (a, b))
PXN_ZIP_CALL(zip_t*, zip_open, (const char* a, int b, int* c), (a, b, c))
PXN_ZIP_CALL(zip_t*, zip_open_from_source, (zip_source_t * a, int b, zip_error_t* c), (a, b, c))
PXN_ZIP_CALL(int, zip_set_file_compression, (zip_t * a, zip_uint64_t b, zip_int32_t c, zip_uint32_t d), (a, b, c, d))
PXN_ZIP_CALL(zip_source_t*, zip_source_buffer, (zip_t * a, const void* b, zip_uint64_t c, int d), (a, b, c, d))
PXN_ZIP_CALL(zip_source_t*, zip_source_buffer_create, (const void* a, zip_uint64_t b, int c, zip_error_t* d),
             (a, b, c, d))
PXN_ZIP_CALL(void, zip_source_free, (zip_source_t * a), (a))
PXN_ZIP_CALL(zip_source_t*, zip_source_function, (zip_t * a, zip_source_callback b, void* c), (a, b, c))
PXN_ZIP_CALL(int, zip_stat_index, (zip_t * a, zip_uint64_t b, zip_flags_t c, zip_stat_t* d), (a, b, c, d))
PXN_ZIP_CALL(void, zip_stat_init, (zip_stat_t * a), (a))
PXN_ZIP_CALL(const char*, zip_strerror, (zip_t * a), (a))

// Only builds a bit set; the list ends with -1.
zip_int64_t zip_source_make_command_bitmap(zip_source_cmd_t ACommand, ...)
{
    // The first command is a named parameter and is not part of the variable list, so its bit is
    // set before the loop.
    zip_int64_t bits = ZIP_SOURCE_MAKE_COMMAND_BITMASK(ACommand);
    va_list more;
    va_start(more, ACommand);
    // Each further command arrives as an int. With the commands 0 and 1 followed by -1 the result
    // is 1 | 2 = 3; without a negative end mark va_arg would read past the arguments.
    for (int c = va_arg(more, int); c >= 0; c = va_arg(more, int))
        bits |= ZIP_SOURCE_MAKE_COMMAND_BITMASK(zip_source_cmd_t(c));
    va_end(more);
    return bits;
}
}
