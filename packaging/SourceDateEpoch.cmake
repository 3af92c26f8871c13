# The time a build of this tree is dated with, so that two builds of one commit are the same:
# $SOURCE_DATE_EPOCH when set, else the last commit's time, else the time of the top CMakeLists.txt
# (a tree without git). Sets ENV{SOURCE_DATE_EPOCH}, which string(TIMESTAMP) and cpack's archives
# follow. K48213_SOURCE_DIR names the tree.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch "")
  find_program(K48213_GIT git)
  if(K48213_GIT)
    execute_process(COMMAND ${K48213_GIT} -C ${K48213_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                    RESULT_VARIABLE failed)
    if(failed)
      set(epoch "")
    endif()
  endif()
  if(epoch STREQUAL "")
    file(TIMESTAMP ${K48213_SOURCE_DIR}/CMakeLists.txt epoch "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
