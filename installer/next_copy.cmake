# A copy of SOURCE as OUTPUT that differs from it in its last bytes only: a
# marker naming the next release VERSION after the image (cmake -P; see
# "The upgrade tests' installers" in CMakeLists.txt).
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(COPY_FILE ${SOURCE} ${OUTPUT})
file(APPEND ${OUTPUT} "\nAmbrix ${VERSION}: a copy for the upgrade tests\n")
