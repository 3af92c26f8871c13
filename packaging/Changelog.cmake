# Writes the package's changelog (cmake -P, at build time, so that a new commit dates it anew)
# with the build's date (SourceDateEpoch.cmake). Run with -DK48213_SOURCE_DIR, -DVERSION, -DINPUT
# and -DOUTPUT; the file is left alone when it would not change.
include(${CMAKE_CURRENT_LIST_DIR}/SourceDateEpoch.cmake)
string(TIMESTAMP K48213_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${INPUT} ${OUTPUT} @ONLY)
