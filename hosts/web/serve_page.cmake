# index.html as the site serves it: the inline layout script without its comments and
# indentation, which the browser would otherwise download and parse on every first visit.
#   cmake -DIN=index.html -DOUT=site/index.html -P serve_page.cmake
file(READ ${IN} page)
string(FIND "${page}" "<script>" from)
string(FIND "${page}" "</script>" to)
if(from LESS 0 OR to LESS from)
  message(FATAL_ERROR "${IN}: no inline script")
endif()
math(EXPR length "${to} - ${from}")
string(SUBSTRING "${page}" ${from} ${length} script)
string(SUBSTRING "${page}" 0 ${from} before)
string(SUBSTRING "${page}" ${to} -1 after)
# The script holds no "//" but its comments' (no URL, no regular expression).
string(REGEX REPLACE "\n[ ]*//[^\n]*" "" script "${script}")
string(REGEX REPLACE "[ ]+//[^\n]*" "" script "${script}")
string(REGEX REPLACE "\n[ ]+" "\n" script "${script}")
file(WRITE ${OUT} "${before}${script}${after}")
