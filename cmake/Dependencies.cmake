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
# The PDF library layer: qpdf with the XMP toolkit and the decoders qpdf lacks.
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(EXEMPI REQUIRED IMPORTED_TARGET exempi-2.0)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(JBIG2DEC REQUIRED IMPORTED_TARGET jbig2dec)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
# Static archives of libraries only the engine uses, which the processes that run the engine
# link in place of the shared ones (engine/CMakeLists.txt says why). Debian builds them without
# -fPIC, so they can go into executables only. Each is used by nothing else in those processes,
# so there is still one copy of its state: libgsf registers its types with the shared GObject,
# libtiff comes with the codecs only it uses. libpng stays shared, FreeType loads it anyway.
set(SLDC_BUNDLED_ARCHIVES "")
foreach(archive xerces-c qpdf boost_regex exempi openjp2 jbig2dec gsf-1 tiff Lerc jbig webp deflate)
  find_library(SLDC_ARCHIVE_${archive} NAMES lib${archive}.a REQUIRED)
  list(APPEND SLDC_BUNDLED_ARCHIVES ${SLDC_ARCHIVE_${archive}})
endforeach()
# What those archives need in turn: Xerces the curl of its network accessor (the flavour
# Debian's shared Xerces uses) and ICU, qpdf GnuTLS, libjpeg and zlib, the regular expressions
# ICU, the XMP toolkit expat, libgsf GLib, GObject, libxml2 and bzip2, libtiff zstd and xz.
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(GNUTLS REQUIRED IMPORTED_TARGET gnutls)
pkg_check_modules(BUNDLED_NEEDS REQUIRED IMPORTED_TARGET libxml-2.0 libzstd liblzma)
find_package(BZip2 REQUIRED)
find_library(SLDC_CURL_GNUTLS NAMES libcurl-gnutls.so.4 REQUIRED)
set(SLDC_BUNDLED_NEEDS ${SLDC_CURL_GNUTLS} PkgConfig::ICU PkgConfig::GNUTLS JPEG::JPEG
    PkgConfig::EXPAT PkgConfig::GLIB PkgConfig::BUNDLED_NEEDS BZip2::BZip2 PkgConfig::ZLIB m)
