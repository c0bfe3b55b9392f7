# Every system library is found once here and exposed as an imported target.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(GSF REQUIRED IMPORTED_TARGET libgsf-1)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gobject-2.0)
pkg_check_modules(XERCES REQUIRED IMPORTED_TARGET xerces-c)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(IMAGEQUANT REQUIRED IMPORTED_TARGET imagequant)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
find_package(JPEG REQUIRED)
find_package(Boost REQUIRED COMPONENTS regex filesystem)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(LIBACL REQUIRED IMPORTED_TARGET libacl)
find_package(Qt6 REQUIRED COMPONENTS Core Network Widgets Svg Test)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz harfbuzz-subset)
# The subsetter the tools' bundle opens only when a PDF's fonts are subset (platform/fontloader):
# the soname of the library found here, which brings libharfbuzz with it.
find_library(SLDC_HARFBUZZ_SUBSET_LIBRARY NAMES harfbuzz-subset HINTS ${HARFBUZZ_LIBRARY_DIRS} REQUIRED)
execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${SLDC_HARFBUZZ_SUBSET_LIBRARY} OUTPUT_VARIABLE harfbuzz_headers
                RESULT_VARIABLE harfbuzz_status)
if(NOT harfbuzz_status EQUAL 0 OR NOT harfbuzz_headers MATCHES "SONAME +([^ \n]+)")
  message(FATAL_ERROR "No soname found in ${SLDC_HARFBUZZ_SUBSET_LIBRARY}")
endif()
set(SLDC_HARFBUZZ_SONAME ${CMAKE_MATCH_1})
# The PDF library layer: qpdf with the XMP toolkit and the decoders qpdf lacks.
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(EXEMPI REQUIRED IMPORTED_TARGET exempi-2.0)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(JBIG2DEC REQUIRED IMPORTED_TARGET jbig2dec)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
# Static archives of libraries only the engine uses, which the processes that run the engine
# link in place of the shared ones (engine/CMakeLists.txt says why). Debian builds them without
# -fPIC, so they can go into executables only. Each is used by no shared library those processes
# still load, so there is still one copy of its state: libgsf registers its types with the bundled
# GObject, which keeps its type registry over the shared GLib (the one HarfBuzz uses too); libxml2
# and the parser share the bundled ICU; libtiff comes with the codecs only it uses; qpdf's GnuTLS
# brings its hash, number and Unicode libraries; the XMP toolkit brings expat, which the
# picture-metadata module opened on first use loads again as a shared library: a second copy
# is harmless, as expat keeps all its state in each parser. libpng, zlib and bzip2 stay shared:
# the engine and libzip load them anyway, as FreeType does once a font subset opens HarfBuzz;
# so do p11-kit, which has no archive, and the libffi it loads.
set(SLDC_BUNDLED_ARCHIVES "")
foreach(archive xerces-c qpdf boost_regex exempi expat openjp2 jbig2dec gsf-1 tiff Lerc jbig webp deflate
                gobject-2.0 xml2 icui18n icuuc icudata gnutls hogweed nettle gmp tasn1 idn2 unistring jpeg zstd lzma)
  find_library(SLDC_ARCHIVE_${archive} NAMES lib${archive}.a REQUIRED)
  list(APPEND SLDC_BUNDLED_ARCHIVES ${SLDC_ARCHIVE_${archive}})
endforeach()
# The curl that Debian's Xerces-C is built against: the tools' bundle opens it only when the
# parser would fetch a URL (platform/curlloader), so only its header is needed to build.
set(SLDC_CURL_SONAME libcurl-gnutls.so.4)
find_path(SLDC_CURL_INCLUDE_DIR curl/curl.h REQUIRED)
# The shared libraries those archives need in turn.
find_library(SLDC_P11_KIT NAMES libp11-kit.so.0 REQUIRED)
find_library(SLDC_FFI NAMES libffi.so.8 REQUIRED)
pkg_check_modules(GLIB_ONLY REQUIRED IMPORTED_TARGET glib-2.0)
find_package(BZip2 REQUIRED)
set(SLDC_BUNDLED_NEEDS PkgConfig::GLIB_ONLY BZip2::BZip2 PkgConfig::ZLIB ${SLDC_P11_KIT}
    ${SLDC_FFI} m)
