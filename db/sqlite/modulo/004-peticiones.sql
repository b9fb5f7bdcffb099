-- Step 4: the answers of requests sent with an Idempotency-Key (ZQM00050)
-- and the journal of every save and removal (ZQM00051).

-- Answers of the saves and removals sent with an Idempotency-Key header, by
-- device and key: a request sent again with the same device and key is
-- answered `respuesta` (the whole answer, as first sent) and stores nothing.
-- resumen is the SHA-256 of the program, the action and the fields, to refuse
-- the same key with other fields. momento is milliseconds since 1970-01-01
-- UTC; rows older than the site setting DIASCLAVES are deleted.
CREATE TABLE ZQM00050 (
    dispositivo             VARCHAR(100) NOT NULL,
    clave                   VARCHAR(255) NOT NULL,
    programa                VARCHAR(20) NOT NULL,
    accion                  VARCHAR(50) NOT NULL,
    resumen                 CHAR(64) NOT NULL,
    respuesta               TEXT NOT NULL,
    momento                 BIGINT NOT NULL,
    PRIMARY KEY (dispositivo, clave)
);
CREATE INDEX zqm00050_momento_ix ON ZQM00050 (momento);

-- Journal of every save and removal of both programs: when (momento as in
-- ZQM00050, fecha the local time 'yyyy-mm-dd hh:mm:ss.zzz'), the device, the
-- program and action, the fields as received (form-encoded), the answer's
-- error code, the milliseconds the request took, its Idempotency-Key (NULL
-- without one) and whether it was answered from ZQM00050 (repetida 1). A kept
-- save's row is written in its transaction; any other after its answer.
-- Rows older than the site setting DIASDIARIO are deleted.
CREATE TABLE ZQM00051 (
    id                      INTEGER PRIMARY KEY,
    momento                 BIGINT NOT NULL,
    fecha                   VARCHAR(23) NOT NULL,
    dispositivo             VARCHAR(100) NOT NULL,
    programa                VARCHAR(20) NOT NULL,
    accion                  VARCHAR(50) NOT NULL,
    campos                  TEXT NOT NULL,
    codigo                  INTEGER NOT NULL,
    milisegundos            INTEGER NOT NULL,
    clave                   VARCHAR(255),
    repetida                INTEGER NOT NULL
);
CREATE INDEX zqm00051_momento_ix ON ZQM00051 (momento);
CREATE INDEX zqm00051_dispositivo_ix ON ZQM00051 (dispositivo, momento);
