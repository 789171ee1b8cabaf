# The door kit for find_package(doorkit): doorkit::doorkit, the static
# library, and doorkit::doorkit_shared; either brings the include
# directories and the C++ standard the kit's headers need. doorkit::testing
# is the fakes of every device, for a door's tests over them.
# doorkit_program(target) links a door as the kit's own door is linked.
include("${CMAKE_CURRENT_LIST_DIR}/doorkit-targets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/doorkit-program.cmake")
