# A text file for Windows (cmake -P with IN, OUT and, for a manual page,
# GROFF): the manual page formatted as plain text in its Windows form (its
# W register set: COM ports, the Windows folders and examples), or any text
# as it is, with CR LF line ends, so Notepad shows it as it should.
cmake_policy(VERSION 3.20)
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -Tascii -rW1 -P-c -P-b -P-o -P-u ${IN}
    OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "groff could not format ${IN}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
