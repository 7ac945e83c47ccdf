# cmake -DSOURCE_DIR=<folder> -DOUTPUT=<file.cpp> -DNAME=<array> -P EmbedFiles.cmake
# Writes a C++ source that holds every file of the folder, byte for byte, as a raw string literal:
#   const serve::TEmbeddedFile <NAME>[] = {{"name", R"...(bytes)..."}, ...}; and <NAME>Count.
# The build runs it whenever one of the files changes; the program needs nothing else at run time.
set(delimiter ruvex_embed)
file(GLOB names RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
list(SORT names)
set(out "// Made by cmake/EmbedFiles.cmake from the files in ${SOURCE_DIR}; edit those, not this.\n")
string(APPEND out "#include \"app/serve/admin_page.h\"\n\nnamespace serve {\n\nconst TEmbeddedFile ${NAME}[] = {\n")
set(count 0)
foreach(name IN LISTS names)
  file(READ ${SOURCE_DIR}/${name} bytes)
  string(FIND "${bytes}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${SOURCE_DIR}/${name} contains the raw-string delimiter )${delimiter}\"")
  endif()
  string(APPEND out "    {\"${name}\", R\"${delimiter}(${bytes})${delimiter}\"},\n")
  math(EXPR count "${count} + 1")
endforeach()
string(APPEND out "};\nconst std::size_t ${NAME}Count = ${count};\n\n}  // namespace serve\n")
file(WRITE ${OUTPUT} "${out}")
