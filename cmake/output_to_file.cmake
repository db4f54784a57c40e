# cmake -DOUTPUT=FILE -P output_to_file.cmake -- PROGRAM [ARGUMENT]...
# Runs the program and keeps its standard output in FILE; a failing program
# fails the build and leaves no file behind.
set(command)
set(seen_separator FALSE)
foreach(index RANGE ${CMAKE_ARGC})
  if(seen_separator AND DEFINED CMAKE_ARGV${index})
    list(APPEND command "${CMAKE_ARGV${index}}")
  elseif("${CMAKE_ARGV${index}}" STREQUAL "--")
    set(seen_separator TRUE)
  endif()
endforeach()
execute_process(COMMAND ${command} OUTPUT_FILE "${OUTPUT}.part" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.part")
  message(FATAL_ERROR "${command}: ${status}")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
