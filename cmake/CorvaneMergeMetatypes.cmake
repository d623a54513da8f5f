# cmake -DOUTPUT=<file> -DINPUTS=<file;...> -P CorvaneMergeMetatypes.cmake
# Joins metatypes files (each a JSON array of moc's per-header records, as
# qt_extract_metatypes writes them) into one array. moc --collect-json reads
# per-header records only, so it cannot merge these itself.
set(records)
foreach(input IN LISTS INPUTS)
    file(READ ${input} text)
    string(STRIP "${text}" text)
    string(REGEX REPLACE "^\\[(.*)\\]$" "\\1" text "${text}")
    string(STRIP "${text}" text)
    if(NOT text STREQUAL "" AND NOT text STREQUAL "{\n    }" AND NOT text MATCHES "^{[ \n]*}$")
        list(APPEND records "${text}")
    endif()
endforeach()
list(JOIN records ",\n" joined)
set(merged "[\n${joined}\n]\n")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} previous)
    if(previous STREQUAL merged)
        return()
    endif()
endif()
file(WRITE ${OUTPUT} "${merged}")
