# Run by CPack on the staged files before it builds the package: Debian wants
# manual pages and the changelog compressed with gzip -9n (no name, no time,
# so the package is the same on every build).
file(GLOB_RECURSE staged_man_pages "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man*/*")
foreach(page IN LISTS staged_man_pages)
  if(NOT page MATCHES "\\.gz$")
    execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

file(GLOB staged_doc_dirs LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*/share/doc/sondrik2")
foreach(dir IN LISTS staged_doc_dirs)
  execute_process(COMMAND gzip -9nc "${CMAKE_CURRENT_LIST_DIR}/changelog"
                  OUTPUT_FILE "${dir}/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
