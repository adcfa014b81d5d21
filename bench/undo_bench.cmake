if(NOT TARGET undo_bench)
  return()
endif()
# The memory that recorded undo transactions hold, on an edit controller initialised from the
# product's parameter file with the test tools of the wrapper library.
target_sources(undo_bench PRIVATE
  ${PROJECT_SOURCE_DIR}/wrapperlib/tests/ComponentTestTools.cpp
  ${PROJECT_SOURCE_DIR}/wrapperlib/tests/ControllerTestTools.cpp)
target_include_directories(undo_bench PRIVATE ${PROJECT_SOURCE_DIR}/wrapperlib/tests ${PROJECT_SOURCE_DIR}/testsupport)
target_link_libraries(undo_bench PRIVATE wrapperlib testhost)
add_dependencies(undo_bench BrisquelDemoEngine)
target_compile_definitions(undo_bench PRIVATE
  BRISQUEL_PRODUCT_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/product/resources"
  BRISQUEL_DEMO_ENGINE_DIR="$<TARGET_FILE_DIR:BrisquelDemoEngine>")
