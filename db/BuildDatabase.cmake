# Runs the steps of the default database with the sqlite3 client into a fresh file, then moves it into
# place, so an interrupted build never leaves half a database.
function(run)
  execute_process(${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "default database: ${err}")
  endif()
endfunction()

set(db ${WORK}/velmor.sqlite.new)
set(schema ${WORK}/velmor-schema.sqlite.new)
file(REMOVE ${db} ${schema})
run(COMMAND ${SQLITE3} -bail ${schema} INPUT_FILE ${SOURCE}/schema.sql OUTPUT_QUIET)
run(COMMAND ${SQLITE3} -bail ${db} INPUT_FILE ${SOURCE}/schema.sql OUTPUT_QUIET)
run(COMMAND ${SQLITE3} -bail ${db} INPUT_FILE ${SOURCE}/catalogue.sql)
run(COMMAND ${DBGEN} pictures OUTPUT_FILE ${WORK}/pictures.sql)
run(COMMAND ${SQLITE3} -bail ${db} INPUT_FILE ${WORK}/pictures.sql)
run(COMMAND ${SQLITE3} -batch -noheader -separator " " ${db}
          "SELECT R_code, is_equipment, R_year_quant, R_current_quant FROM REACTIV ORDER BY rowid"
    COMMAND ${DBGEN} movements ${END} OUTPUT_FILE ${WORK}/movements.sql)
run(COMMAND ${SQLITE3} -bail ${db} INPUT_FILE ${WORK}/movements.sql)
file(RENAME ${schema} ${SCHEMA_OUTPUT})
file(RENAME ${db} ${OUTPUT})
