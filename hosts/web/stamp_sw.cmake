# Writes the service worker from its template: the list of files to keep, and a version that is
# a hash of their contents.
#   cmake -DSITE=DIR -DFILES=a,b,c -DTEMPLATE=sw.js.in -P stamp_sw.cmake
string(REPLACE "," ";" FILES "${FILES}")
set(hashes "")
set(quoted "'./'")
foreach(f ${FILES})
  file(SHA256 ${SITE}/${f} h)
  string(APPEND hashes "${f} ${h}\n")
  string(APPEND quoted ", '${f}'")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 PP_WEB_VERSION)
set(PP_WEB_FILES ${quoted})
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
