# cmake -DIN=FILE -DOUT=FILE -P crlf_text.cmake: copies the text IN to OUT with CR LF line ends,
# the ends a Windows editor shows as lines.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
