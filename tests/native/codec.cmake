# The platform-neutral frame server and what every host shows through it. Paths relative to tests/.
list(APPEND FC_NATIVE_TEST_SOURCES native/codec_frames_test.cpp native/shown_picture_test.cpp)
list(APPEND FC_NATIVE_TEST_LIBRARIES fc_frames)
