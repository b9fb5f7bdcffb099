-- Warehouse database schema for SQLite.
--
-- Tables read and written by the hand-held scanner programs `reservas`
-- (picking) and `ingresos` (receiving):
--   BELKO*, PXD00004  host system tables (articles, clients, reservations,
--                     reservation lines, breakdown lines, receiving
--                     documents); the programs only read them.
--   ZQM*              tables of the mobile module (header states, picks,
--                     packing lists, stock movements by location, devices
--                     and their assignments, categories, locations).
-- ZQM00041 (per-client counters) and TABLESUPDATE are created by the
-- programs themselves the first time they need them and are not part of
-- this file.
--
-- Conventions:
--   * Codes, states and flags are INTEGER.  Dates are INTEGER yyyymmdd,
--     except the device operation log (ZQM00040), which keeps its date and
--     time as text.
--   * Quantities are REAL.  SQLite has no exact decimal type: a signed
--     sum of movements whose quantities are not exact binary fractions
--     (2.35, 7.65, ...) may leave a residue of about 1e-15 instead of 0,
--     which a test like SUM(cantidad*tipo) > 0 still counts as stock.
--   * Rows of the key-reserving tables (ZQM00014 by codigo, the pick
--     tables by codigo+orden, ZQM00040) are first inserted with their key
--     only and then completed with an UPDATE, so every non-key column is
--     nullable.
--   * Use WAL journal mode on the database file (several CGI processes
--     write at the same time); scripts/load-demo-sqlite.sh sets it.
--
-- Load with:  sqlite3 -bail FILE.db < schema.sql

------------------------------------------------------------------------
-- Host system tables
------------------------------------------------------------------------

-- Clients.
CREATE TABLE PXD00004 (
    cod                     INTEGER NOT NULL,
    nombre                  VARCHAR(200),
    PRIMARY KEY (cod)
);
CREATE INDEX pxd00004_nombre_ix ON PXD00004 (nombre);

-- Articles.  cliente holds the client's name (PXD00004.nombre).
CREATE TABLE BELKO061 (
    codigo                  INTEGER NOT NULL,
    codartclia              VARCHAR(50),
    nombrea                 VARCHAR(200),
    barcode                 VARCHAR(50),
    cliente                 VARCHAR(200),
    PRIMARY KEY (codigo)
);
CREATE INDEX belko061_barcode_ix ON BELKO061 (barcode, cliente);
CREATE INDEX belko061_cliente_ix ON BELKO061 (cliente);

-- Receiving documents.  cliente holds the client's name.
CREATE TABLE BELKO063A (
    codigo                  INTEGER NOT NULL,
    cliente                 VARCHAR(200),
    documento               VARCHAR(50),
    fecha                   INTEGER,
    observacion             VARCHAR(200),
    PRIMARY KEY (codigo)
);
CREATE INDEX belko063a_cliente_ix ON BELKO063A (cliente);

-- Breakdown lines: the goods of a received document (desglose is the
-- receiving document code), line by line.
CREATE TABLE BELKO064A (
    desglose                INTEGER NOT NULL,
    orden                   INTEGER NOT NULL,
    articulo                INTEGER,
    cantidad                REAL,
    PRIMARY KEY (desglose, orden)
);
CREATE INDEX belko064a_articulo_ix ON BELKO064A (articulo);

-- Reservation and outgoing document lines.  Each line takes goods from
-- one breakdown line (desglose, orden).  salida is 0 while the line is
-- pending; movimiento/ano identify the host stock movement of the line.
CREATE TABLE BELKO075 (
    id_salida               INTEGER NOT NULL,
    salida                  INTEGER,
    desglose                INTEGER,
    orden                   INTEGER,
    cantidad                REAL,
    movimiento              INTEGER,
    ano                     INTEGER
);
CREATE INDEX belko075_id_salida_ix ON BELKO075 (id_salida, salida);
CREATE INDEX belko075_desglose_ix ON BELKO075 (desglose, orden);

-- Reservations (tipo 1) and outgoing documents (tipo 0).  cliente is the
-- client code (PXD00004.cod).
CREATE TABLE BELKO085 (
    codigo                  INTEGER NOT NULL,
    refcli                  VARCHAR(50),
    cliente                 INTEGER,
    tipo                    INTEGER,
    confirmada              INTEGER,
    fecha                   INTEGER,
    PRIMARY KEY (codigo)
);
CREATE INDEX belko085_tipo_ix ON BELKO085 (tipo, confirmada);
CREATE INDEX belko085_cliente_ix ON BELKO085 (cliente);

------------------------------------------------------------------------
-- Mobile module tables
------------------------------------------------------------------------

-- Registered hand-held devices.  nombre is the device cookie value.
CREATE TABLE ZQM00001 (
    codigo                  INTEGER NOT NULL,
    nombre                  VARCHAR(100),
    PRIMARY KEY (codigo)
);
CREATE UNIQUE INDEX zqm00001_nombre_ux ON ZQM00001 (nombre);

-- Receiving header state, one row per receiving document.
CREATE TABLE ZQM00002 (
    codigo                  INTEGER NOT NULL,
    estado                  INTEGER,
    PRIMARY KEY (codigo)
);

-- Receiving picks: one row per line saved by a device.
CREATE TABLE ZQM00003 (
    codigo                  INTEGER NOT NULL,
    orden                   INTEGER NOT NULL,
    estado                  INTEGER,
    articulo                INTEGER,
    caja                    VARCHAR(50),
    cantidad                REAL,
    unidades                REAL,
    dispositivo             VARCHAR(100),
    ubicado                 INTEGER,
    ubicacion               VARCHAR(50),
    categoria               INTEGER,
    daniada                 INTEGER,
    PRIMARY KEY (codigo, orden)
);
CREATE INDEX zqm00003_estado_ix ON ZQM00003 (codigo, estado, articulo);

-- Packing list of a receiving document (expected quantities).
CREATE TABLE ZQM00004 (
    codigo                  INTEGER NOT NULL,
    articulo                INTEGER NOT NULL,
    prioridad               INTEGER,
    cantidad                REAL         
);
CREATE INDEX zqm00004_codigo_ix ON ZQM00004 (codigo, articulo);

-- Reservation header state, one row per reservation.
CREATE TABLE ZQM00005 (
    codigo                  INTEGER NOT NULL,
    fecha                   INTEGER,
    estado                  INTEGER,
    fechapedido_factura     INTEGER,
    fecharecepcion_factura  INTEGER,
    PRIMARY KEY (codigo)
);

-- Reservation picks: one row per pick saved by a device.
CREATE TABLE ZQM00006 (
    codigo                  INTEGER NOT NULL,
    orden                   INTEGER NOT NULL,
    estado                  INTEGER,
    articulo                INTEGER,
    caja                    VARCHAR(50),
    cantidad                REAL,
    unidades                REAL,
    dispositivo             VARCHAR(100),
    ubicacion               VARCHAR(50),
    categoria               INTEGER,
    PRIMARY KEY (codigo, orden)
);
CREATE INDEX zqm00006_estado_ix ON ZQM00006 (codigo, estado, articulo);

-- Shipping label data of a reservation.
CREATE TABLE ZQM00007 (
    codigo                  INTEGER NOT NULL,
    destinatario            VARCHAR(200),
    dir_entrega1            VARCHAR(200),
    dir_entrega2            VARCHAR(200),
    PRIMARY KEY (codigo)
);

-- Documents assigned to devices.  dispositivo is ZQM00001.codigo;
-- tipo_operativa 1 receiving, 2 reservation picking, 3 outgoing work.
-- A document may be assigned to several devices.
CREATE TABLE ZQM00009 (
    codigo                  INTEGER NOT NULL,
    dispositivo             INTEGER NOT NULL,
    tipo_operativa          INTEGER NOT NULL
);
CREATE INDEX zqm00009_dispositivo_ix ON ZQM00009 (dispositivo, tipo_operativa, codigo);
CREATE INDEX zqm00009_codigo_ix ON ZQM00009 (codigo);

-- Outgoing document header state, one row per outgoing document; reserva
-- is the reservation the document was made from (0 when none).
CREATE TABLE ZQM00010 (
    codigo                  INTEGER NOT NULL,
    estado                  INTEGER,
    reserva                 INTEGER,
    PRIMARY KEY (codigo)
);

-- Outgoing document picks: one row per pick saved by a device.
CREATE TABLE ZQM00011 (
    codigo                  INTEGER NOT NULL,
    orden                   INTEGER NOT NULL,
    estado                  INTEGER,
    articulo                INTEGER,
    caja                    VARCHAR(50),
    cantidad                REAL,
    unidades                REAL,
    dispositivo             VARCHAR(100),
    ubicacion               VARCHAR(50),
    categoria               INTEGER,
    PRIMARY KEY (codigo, orden)
);
CREATE INDEX zqm00011_estado_ix ON ZQM00011 (codigo, estado, articulo);

-- Category of each article (codigo is the article code).
CREATE TABLE ZQM00012 (
    codigo                  INTEGER NOT NULL,
    categoria               INTEGER,
    PRIMARY KEY (codigo)
);
CREATE INDEX zqm00012_categoria_ix ON ZQM00012 (categoria);

-- Stock movements by location.  tipo 1 puts goods into the location, -1
-- takes them out; the stock of an article at a location is
-- SUM(cantidad*tipo).  codigo is reserved as MAX+1 by inserting a row that
-- holds only the key.
CREATE TABLE ZQM00014 (
    codigo                  INTEGER NOT NULL,
    tipo                    INTEGER,
    articulo                INTEGER,
    descripcion             VARCHAR(300),
    cantidad                REAL,
    ubicacion               VARCHAR(50),
    fecha                   INTEGER,
    tipo_oper               INTEGER,
    codigo_oper             INTEGER,
    dispositivo             VARCHAR(100),
    PRIMARY KEY (codigo)
);
CREATE INDEX zqm00014_articulo_ix ON ZQM00014 (articulo, ubicacion);
CREATE INDEX zqm00014_oper_ix ON ZQM00014 (codigo_oper, tipo_oper);

-- Stock balances by article and location: for each article and location of
-- the ledger ZQM00014, saldo is SUM(cantidad*tipo) over its movements, kept
-- by the triggers below as movements are written, changed and deleted, by
-- the programs or by any other writer.  The programs read the balances here,
-- so a balance costs the same however long the ledger's history is.
-- ubicacion_nula is 1 for the movements whose ubicacion is NULL (kept apart
-- from those at ubicacion '', as the sum over the ledger keeps them).
-- Movements without an article or whose cantidad*tipo is NULL (a key just
-- reserved, not yet filled) count nowhere.  A movement added sums in the
-- order the ledger's rows are summed, so the REAL balance is the same number
-- the sum over the ledger gives; a movement changed or deleted sums its
-- location's movements again.
CREATE TABLE ZQM00017 (
    articulo                INTEGER NOT NULL,
    ubicacion               VARCHAR(50) NOT NULL,
    ubicacion_nula          INTEGER NOT NULL,
    saldo                   REAL NOT NULL,
    PRIMARY KEY (articulo, ubicacion, ubicacion_nula)
);

CREATE TRIGGER zqm00014_saldo_alta AFTER INSERT ON ZQM00014
WHEN NEW.articulo IS NOT NULL AND NEW.cantidad*NEW.tipo IS NOT NULL
BEGIN
    INSERT INTO ZQM00017 (articulo, ubicacion, ubicacion_nula, saldo)
    VALUES (NEW.articulo, COALESCE(NEW.ubicacion, ''), NEW.ubicacion IS NULL,
            NEW.cantidad*NEW.tipo)
    ON CONFLICT (articulo, ubicacion, ubicacion_nula)
    DO UPDATE SET saldo = saldo + excluded.saldo;
END;

-- Filling a reserved key: the movement adds, as a new one does.
CREATE TRIGGER zqm00014_saldo_llenado AFTER UPDATE ON ZQM00014
WHEN (OLD.articulo IS NULL OR OLD.cantidad*OLD.tipo IS NULL)
     AND NEW.articulo IS NOT NULL AND NEW.cantidad*NEW.tipo IS NOT NULL
BEGIN
    INSERT INTO ZQM00017 (articulo, ubicacion, ubicacion_nula, saldo)
    VALUES (NEW.articulo, COALESCE(NEW.ubicacion, ''), NEW.ubicacion IS NULL,
            NEW.cantidad*NEW.tipo)
    ON CONFLICT (articulo, ubicacion, ubicacion_nula)
    DO UPDATE SET saldo = saldo + excluded.saldo;
END;

-- A movement that counted changed: its old location and its new one are
-- summed again.
CREATE TRIGGER zqm00014_saldo_cambio AFTER UPDATE ON ZQM00014
WHEN OLD.articulo IS NOT NULL AND OLD.cantidad*OLD.tipo IS NOT NULL
BEGIN
    UPDATE ZQM00017
    SET saldo = COALESCE((SELECT SUM(cantidad*tipo) FROM ZQM00014
                          WHERE articulo = OLD.articulo AND ubicacion IS OLD.ubicacion), 0)
    WHERE articulo = OLD.articulo AND ubicacion = COALESCE(OLD.ubicacion, '')
      AND ubicacion_nula = (OLD.ubicacion IS NULL);
    INSERT INTO ZQM00017 (articulo, ubicacion, ubicacion_nula, saldo)
    SELECT NEW.articulo, COALESCE(NEW.ubicacion, ''), NEW.ubicacion IS NULL,
           COALESCE((SELECT SUM(cantidad*tipo) FROM ZQM00014
                     WHERE articulo = NEW.articulo AND ubicacion IS NEW.ubicacion), 0)
    WHERE NEW.articulo IS NOT NULL
    ON CONFLICT (articulo, ubicacion, ubicacion_nula)
    DO UPDATE SET saldo = excluded.saldo;
END;

CREATE TRIGGER zqm00014_saldo_baja AFTER DELETE ON ZQM00014
WHEN OLD.articulo IS NOT NULL AND OLD.cantidad*OLD.tipo IS NOT NULL
BEGIN
    UPDATE ZQM00017
    SET saldo = COALESCE((SELECT SUM(cantidad*tipo) FROM ZQM00014
                          WHERE articulo = OLD.articulo AND ubicacion IS OLD.ubicacion), 0)
    WHERE articulo = OLD.articulo AND ubicacion = COALESCE(OLD.ubicacion, '')
      AND ubicacion_nula = (OLD.ubicacion IS NULL);
END;

-- Warehouse locations; barcode is the location code as scanned.
CREATE TABLE ZQM00015 (
    codigo                  INTEGER NOT NULL,
    barcode                 VARCHAR(50),
    descripcion             VARCHAR(100),
    PRIMARY KEY (codigo)
);
CREATE UNIQUE INDEX zqm00015_barcode_ux ON ZQM00015 (barcode);

-- Categories.
CREATE TABLE ZQM00016 (
    codigo                  INTEGER NOT NULL,
    nombre                  VARCHAR(100),
    barcode                 VARCHAR(50),
    PRIMARY KEY (codigo)
);
CREATE INDEX zqm00016_barcode_ix ON ZQM00016 (barcode);

-- Per-client receiving settings (cod is PXD00004.cod).
CREATE TABLE ZQM00021 (
    cod                     INTEGER NOT NULL,
    pedir_categoria         INTEGER,
    PRIMARY KEY (cod)
);

-- Device operations per document, kind, header state and device.
-- fecha is 'yyyymmdd' and hora 'hh:mm:ss', both as text.
CREATE TABLE ZQM00040 (
    codigo                  INTEGER NOT NULL,
    cliente                 INTEGER,
    tipo                    INTEGER NOT NULL,
    estado                  INTEGER NOT NULL,
    dispositivo             VARCHAR(100) NOT NULL,
    orden                   INTEGER NOT NULL,
    operacion               INTEGER,
    fecha                   VARCHAR(10),
    hora                    VARCHAR(10),
    PRIMARY KEY (codigo, tipo, estado, dispositivo, orden)
);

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
