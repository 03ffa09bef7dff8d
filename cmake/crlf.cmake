# cmake -DIN=file -DOUT=file -P crlf.cmake: copies a text file with each line
# ended by CR LF, as Windows programs show text files.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
