# Converts a tiny hand-made BDF font and compares the bytes with ones worked out by hand.
# Called with -DTOOL=<bdf2fon> -DSRC=<this folder> -DOUT=<scratch folder>.
function(convert name expected)
    execute_process(COMMAND ${TOOL} ${ARGN} ${SRC}/tiny.bdf ${OUT}/${name}.fon
        RESULT_VARIABLE rc ERROR_QUIET)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${name}: bdf2fon failed (${rc})")
    endif()
    file(READ ${OUT}/${name}.fon got HEX)
    string(REGEX REPLACE "[ \n]+" "" expected "${expected}")
    if(NOT got STREQUAL expected)
        message(FATAL_ERROR "${name}:\n  got      ${got}\n  expected ${expected}")
    endif()
endfunction()

file(MAKE_DIRECTORY ${OUT})

# Fixed cells less the spacing column; 66 is not in the font and stays empty; the descender of
# "g" lands in the bottom row and its box offset moves it one column right.
convert(fixed
    "05 20002000 41004200 67006700 00000000
     200000 230000 260000 260000 290000
     000000 0e050e 00140c"
    --ranges 32,65-66,103)

# Blank columns trimmed, then every column ORed into the next one.
convert(bold
    "05 41004100 67006700 00000000
     160000 1a0000 1d0000
     0e0f0f0e 141c0c"
    --ranges 65,103 --proportional --bold)

# Blank glyphs take the given width.
convert(space
    "05 20002000 00000000 0f0000 110000 0000"
    --ranges 32 --proportional --space 2)

execute_process(COMMAND ${TOOL} ${SRC}/bdf2fon_test.cmake ${OUT}/bad.fon
    RESULT_VARIABLE rc ERROR_QUIET)
if(rc EQUAL 0)
    message(FATAL_ERROR "a file that is no BDF font was converted")
endif()
