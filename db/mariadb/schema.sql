-- Warehouse database schema for MariaDB (InnoDB).
--
-- Tables read and written by the hand-held scanner programs `reservas`
-- (picking) and `ingresos` (receiving):
--   BELKO*, PXD00004  host system tables (articles, clients, reservations,
--                     reservation lines, breakdown lines, receiving
--                     documents); the programs only read them.
--   ZQM*              tables of the mobile module (header states, picks,
--                     packing lists, stock movements by location, devices
--                     and their assignments, categories, locations).
-- ZQM00041 (per-client counters) and TABLESUPDATE (validity stamps), which
-- the programs create themselves on other engines when they find them
-- missing, are made here up front, so that they get a primary key too.
--
-- Conventions:
--   * Table names are upper case, exactly as the programs write them:
--     MariaDB on Linux compares table names case-sensitively.
--   * Codes, states and flags are INT.  Dates are INT yyyymmdd, except
--     the device operation log (ZQM00040), which keeps its date and time
--     as text.
--   * Quantities are DECIMAL(15,4): exact, so signed sums of movements
--     come out exactly 0 when a location is emptied.
--   * Texts compare exactly (case and trailing blanks count), as on the
--     other engines: the database default collation is set to
--     utf8mb4_nopad_bin below, so the tables the programs create later
--     (ZQM00041, joined with BELKO061.cliente) get the same collation.
--   * Every table has a primary key: a Galera cluster replicates rows by
--     key, and a table without one cannot be kept safely in step.  Where
--     no natural key exists the table has an INVISIBLE auto-increment
--     column `fila`: SELECT * does not return it and the programs' inserts,
--     which name their columns, fill it by themselves.
--   * Rows of the key-reserving tables (ZQM00014 by codigo, the pick
--     tables by codigo+orden, ZQM00040) are first inserted with their key
--     only and then completed with an UPDATE, so every non-key column is
--     nullable.
--
-- Load with:  mariadb --default-character-set=utf8mb4 DBNAME < schema.sql

ALTER DATABASE CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin;

------------------------------------------------------------------------
-- Host system tables
------------------------------------------------------------------------

-- Clients.
CREATE TABLE PXD00004 (
    cod                     INT NOT NULL,
    nombre                  VARCHAR(200),
    PRIMARY KEY (cod)
) ENGINE=InnoDB;
CREATE INDEX pxd00004_nombre_ix ON PXD00004 (nombre);

-- Articles.  cliente holds the client's name (PXD00004.nombre).
CREATE TABLE BELKO061 (
    codigo                  INT NOT NULL,
    codartclia              VARCHAR(50),
    nombrea                 VARCHAR(200),
    barcode                 VARCHAR(50),
    cliente                 VARCHAR(200),
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;
CREATE INDEX belko061_barcode_ix ON BELKO061 (barcode, cliente);
CREATE INDEX belko061_cliente_ix ON BELKO061 (cliente);

-- Receiving documents.  cliente holds the client's name.
CREATE TABLE BELKO063A (
    codigo                  INT NOT NULL,
    cliente                 VARCHAR(200),
    documento               VARCHAR(50),
    fecha                   INT,
    observacion             VARCHAR(200),
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;
CREATE INDEX belko063a_cliente_ix ON BELKO063A (cliente);

-- Breakdown lines: the goods of a received document (desglose is the
-- receiving document code), line by line.
CREATE TABLE BELKO064A (
    desglose                INT NOT NULL,
    orden                   INT NOT NULL,
    articulo                INT,
    cantidad                DECIMAL(15,4),
    PRIMARY KEY (desglose, orden)
) ENGINE=InnoDB;
CREATE INDEX belko064a_articulo_ix ON BELKO064A (articulo);

-- Reservation and outgoing document lines.  Each line takes goods from
-- one breakdown line (desglose, orden).  salida is 0 while the line is
-- pending; movimiento/ano identify the host stock movement of the line.
CREATE TABLE BELKO075 (
    id_salida               INT NOT NULL,
    salida                  INT,
    desglose                INT,
    orden                   INT,
    cantidad                DECIMAL(15,4),
    movimiento              INT,
    ano                     INT,
    fila                    BIGINT INVISIBLE NOT NULL AUTO_INCREMENT,
    PRIMARY KEY (fila)
) ENGINE=InnoDB;
CREATE INDEX belko075_id_salida_ix ON BELKO075 (id_salida, salida);
CREATE INDEX belko075_desglose_ix ON BELKO075 (desglose, orden);

-- Reservations (tipo 1) and outgoing documents (tipo 0).  cliente is the
-- client code (PXD00004.cod).
CREATE TABLE BELKO085 (
    codigo                  INT NOT NULL,
    refcli                  VARCHAR(50),
    cliente                 INT,
    tipo                    INT,
    confirmada              INT,
    fecha                   INT,
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;
CREATE INDEX belko085_tipo_ix ON BELKO085 (tipo, confirmada);
CREATE INDEX belko085_cliente_ix ON BELKO085 (cliente);

------------------------------------------------------------------------
-- Mobile module tables
------------------------------------------------------------------------

-- Registered hand-held devices.  nombre is the device cookie value.
CREATE TABLE ZQM00001 (
    codigo                  INT NOT NULL,
    nombre                  VARCHAR(100),
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;
CREATE UNIQUE INDEX zqm00001_nombre_ux ON ZQM00001 (nombre);

-- Receiving header state, one row per receiving document.
CREATE TABLE ZQM00002 (
    codigo                  INT NOT NULL,
    estado                  INT,
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;

-- Receiving picks: one row per line saved by a device.
CREATE TABLE ZQM00003 (
    codigo                  INT NOT NULL,
    orden                   INT NOT NULL,
    estado                  INT,
    articulo                INT,
    caja                    VARCHAR(50),
    cantidad                DECIMAL(15,4),
    unidades                DECIMAL(15,4),
    dispositivo             VARCHAR(100),
    ubicado                 INT,
    ubicacion               VARCHAR(50),
    categoria               INT,
    daniada                 INT,
    PRIMARY KEY (codigo, orden)
) ENGINE=InnoDB;
CREATE INDEX zqm00003_estado_ix ON ZQM00003 (codigo, estado, articulo);

-- Packing list of a receiving document (expected quantities).
CREATE TABLE ZQM00004 (
    codigo                  INT NOT NULL,
    articulo                INT NOT NULL,
    prioridad               INT,
    cantidad                DECIMAL(15,4),
    fila                    BIGINT INVISIBLE NOT NULL AUTO_INCREMENT,
    PRIMARY KEY (fila)
) ENGINE=InnoDB;
CREATE INDEX zqm00004_codigo_ix ON ZQM00004 (codigo, articulo);

-- Reservation header state, one row per reservation.
CREATE TABLE ZQM00005 (
    codigo                  INT NOT NULL,
    fecha                   INT,
    estado                  INT,
    fechapedido_factura     INT,
    fecharecepcion_factura  INT,
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;

-- Reservation picks: one row per pick saved by a device.
CREATE TABLE ZQM00006 (
    codigo                  INT NOT NULL,
    orden                   INT NOT NULL,
    estado                  INT,
    articulo                INT,
    caja                    VARCHAR(50),
    cantidad                DECIMAL(15,4),
    unidades                DECIMAL(15,4),
    dispositivo             VARCHAR(100),
    ubicacion               VARCHAR(50),
    categoria               INT,
    PRIMARY KEY (codigo, orden)
) ENGINE=InnoDB;
CREATE INDEX zqm00006_estado_ix ON ZQM00006 (codigo, estado, articulo);

-- Shipping label data of a reservation.
CREATE TABLE ZQM00007 (
    codigo                  INT NOT NULL,
    destinatario            VARCHAR(200),
    dir_entrega1            VARCHAR(200),
    dir_entrega2            VARCHAR(200),
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;

-- Documents assigned to devices.  dispositivo is ZQM00001.codigo;
-- tipo_operativa 1 receiving, 2 reservation picking, 3 outgoing work.
-- A document may be assigned to several devices.
CREATE TABLE ZQM00009 (
    codigo                  INT NOT NULL,
    dispositivo             INT NOT NULL,
    tipo_operativa          INT NOT NULL,
    fila                    BIGINT INVISIBLE NOT NULL AUTO_INCREMENT,
    PRIMARY KEY (fila)
) ENGINE=InnoDB;
CREATE INDEX zqm00009_dispositivo_ix ON ZQM00009 (dispositivo, tipo_operativa, codigo);
CREATE INDEX zqm00009_codigo_ix ON ZQM00009 (codigo);

-- Outgoing document header state, one row per outgoing document; reserva
-- is the reservation the document was made from (0 when none).
CREATE TABLE ZQM00010 (
    codigo                  INT NOT NULL,
    estado                  INT,
    reserva                 INT,
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;

-- Outgoing document picks: one row per pick saved by a device.
CREATE TABLE ZQM00011 (
    codigo                  INT NOT NULL,
    orden                   INT NOT NULL,
    estado                  INT,
    articulo                INT,
    caja                    VARCHAR(50),
    cantidad                DECIMAL(15,4),
    unidades                DECIMAL(15,4),
    dispositivo             VARCHAR(100),
    ubicacion               VARCHAR(50),
    categoria               INT,
    PRIMARY KEY (codigo, orden)
) ENGINE=InnoDB;
CREATE INDEX zqm00011_estado_ix ON ZQM00011 (codigo, estado, articulo);

-- Category of each article (codigo is the article code).
CREATE TABLE ZQM00012 (
    codigo                  INT NOT NULL,
    categoria               INT,
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;
CREATE INDEX zqm00012_categoria_ix ON ZQM00012 (categoria);

-- Stock movements by location.  tipo 1 puts goods into the location, -1
-- takes them out; the stock of an article at a location is
-- SUM(cantidad*tipo).  codigo is reserved as MAX+1 by inserting a row that
-- holds only the key.
CREATE TABLE ZQM00014 (
    codigo                  INT NOT NULL,
    tipo                    INT,
    articulo                INT,
    descripcion             VARCHAR(300),
    cantidad                DECIMAL(15,4),
    ubicacion               VARCHAR(50),
    fecha                   INT,
    tipo_oper               INT,
    codigo_oper             INT,
    dispositivo             VARCHAR(100),
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;
CREATE INDEX zqm00014_articulo_ix ON ZQM00014 (articulo, ubicacion);
CREATE INDEX zqm00014_oper_ix ON ZQM00014 (codigo_oper, tipo_oper);

-- Stock balances by article and location: for each article and location of
-- the ledger ZQM00014, saldo is SUM(cantidad*tipo) over its movements, kept
-- by the triggers below as movements are written, changed and deleted, by
-- the programs or by any other writer, in the writer's own transaction.  The
-- programs read the balances here, so a balance costs the same however long
-- the ledger's history is.  ubicacion_nula is 1 for the movements whose
-- ubicacion is NULL (kept apart from those at ubicacion '', as the sum over
-- the ledger keeps them).  Movements without an article or whose
-- cantidad*tipo is NULL (a key just reserved, not yet filled) count nowhere.
-- DECIMAL(30,4): exact, with room for any sum of the ledger's quantities.
-- Each trigger is one statement (no client delimiters needed); on Galera
-- they run on the node written to, whose rows the others apply.
CREATE TABLE ZQM00017 (
    articulo                INT NOT NULL,
    ubicacion               VARCHAR(50) NOT NULL,
    ubicacion_nula          SMALLINT NOT NULL,
    saldo                   DECIMAL(30,4) NOT NULL,
    PRIMARY KEY (articulo, ubicacion, ubicacion_nula)
) ENGINE=InnoDB;

CREATE TRIGGER zqm00014_saldo_alta AFTER INSERT ON ZQM00014 FOR EACH ROW
    INSERT INTO ZQM00017 (articulo, ubicacion, ubicacion_nula, saldo)
    SELECT NEW.articulo, COALESCE(NEW.ubicacion, ''), NEW.ubicacion IS NULL,
           NEW.cantidad*NEW.tipo
    FROM DUAL WHERE NEW.articulo IS NOT NULL AND NEW.cantidad*NEW.tipo IS NOT NULL
    ON DUPLICATE KEY UPDATE saldo = saldo + VALUES(saldo);

CREATE TRIGGER zqm00014_saldo_cambio_antes AFTER UPDATE ON ZQM00014 FOR EACH ROW
    UPDATE ZQM00017 SET saldo = saldo - OLD.cantidad*OLD.tipo
    WHERE articulo = OLD.articulo AND ubicacion = COALESCE(OLD.ubicacion, '')
      AND ubicacion_nula = (OLD.ubicacion IS NULL) AND OLD.cantidad*OLD.tipo IS NOT NULL;

CREATE TRIGGER zqm00014_saldo_cambio AFTER UPDATE ON ZQM00014 FOR EACH ROW
    FOLLOWS zqm00014_saldo_cambio_antes
    INSERT INTO ZQM00017 (articulo, ubicacion, ubicacion_nula, saldo)
    SELECT NEW.articulo, COALESCE(NEW.ubicacion, ''), NEW.ubicacion IS NULL,
           NEW.cantidad*NEW.tipo
    FROM DUAL WHERE NEW.articulo IS NOT NULL AND NEW.cantidad*NEW.tipo IS NOT NULL
    ON DUPLICATE KEY UPDATE saldo = saldo + VALUES(saldo);

CREATE TRIGGER zqm00014_saldo_baja AFTER DELETE ON ZQM00014 FOR EACH ROW
    UPDATE ZQM00017 SET saldo = saldo - OLD.cantidad*OLD.tipo
    WHERE articulo = OLD.articulo AND ubicacion = COALESCE(OLD.ubicacion, '')
      AND ubicacion_nula = (OLD.ubicacion IS NULL) AND OLD.cantidad*OLD.tipo IS NOT NULL;

-- Warehouse locations; barcode is the location code as scanned.
CREATE TABLE ZQM00015 (
    codigo                  INT NOT NULL,
    barcode                 VARCHAR(50),
    descripcion             VARCHAR(100),
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;
CREATE UNIQUE INDEX zqm00015_barcode_ux ON ZQM00015 (barcode);

-- Categories.
CREATE TABLE ZQM00016 (
    codigo                  INT NOT NULL,
    nombre                  VARCHAR(100),
    barcode                 VARCHAR(50),
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;
CREATE INDEX zqm00016_barcode_ix ON ZQM00016 (barcode);

-- Per-client receiving settings (cod is PXD00004.cod).
CREATE TABLE ZQM00021 (
    cod                     INT NOT NULL,
    pedir_categoria         INT,
    PRIMARY KEY (cod)
) ENGINE=InnoDB;

-- Device operations per document, kind, header state and device.
-- fecha is 'yyyymmdd' and hora 'hh:mm:ss', both as text.
CREATE TABLE ZQM00040 (
    codigo                  INT NOT NULL,
    cliente                 INT,
    tipo                    INT NOT NULL,
    estado                  INT NOT NULL,
    dispositivo             VARCHAR(100) NOT NULL,
    orden                   INT NOT NULL,
    operacion               INT,
    fecha                   VARCHAR(10),
    hora                    VARCHAR(10),
    PRIMARY KEY (codigo, tipo, estado, dispositivo, orden)
) ENGINE=InnoDB;

-- Per-client counters.  The programs create this table when a lookup of it
-- fails, with the same columns and no key; made here, it never is.
CREATE TABLE ZQM00041 (
    cliente                 VARCHAR(200),
    cantidading             INT,
    cantidadres             INT,
    cantidadsal             INT,
    fila                    BIGINT INVISIBLE NOT NULL AUTO_INCREMENT,
    PRIMARY KEY (fila)
) ENGINE=InnoDB;

-- Validity stamps of tables (not used by the programs' configuration),
-- with the unique index the programs give it when they create it.
CREATE TABLE TABLESUPDATE (
    tabla                   VARCHAR(100),
    vigencia                VARCHAR(20),
    fila                    BIGINT INVISIBLE NOT NULL AUTO_INCREMENT,
    PRIMARY KEY (fila)
) ENGINE=InnoDB;
CREATE UNIQUE INDEX TABLESUPDATEpx ON TABLESUPDATE (tabla);

-- Locks of the saves and undos: one row per document (clase = the kind of
-- work: 1 receiving, 2 picking, 3 outgoing; clave = the document's code) and
-- per article's stock ledger (clase 14, clave = the article's code). A save
-- writes the row inside its transaction: the row lock holds back the other
-- writers of the same document on this server, and on a Galera cluster the
-- written row makes two units on two nodes meet at the commit, where one of
-- them fails whole (a row only read FOR UPDATE would not).
CREATE TABLE ZQMBLOQUEOS (
    clase                   INT NOT NULL,
    clave                   INT NOT NULL,
    veces                   BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (clase, clave)
) ENGINE=InnoDB;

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
    respuesta               MEDIUMTEXT NOT NULL,
    momento                 BIGINT NOT NULL,
    PRIMARY KEY (dispositivo, clave)
) ENGINE=InnoDB;
CREATE INDEX zqm00050_momento_ix ON ZQM00050 (momento);

-- Journal of every save and removal of both programs: when (momento as in
-- ZQM00050, fecha the local time 'yyyy-mm-dd hh:mm:ss.zzz'), the device, the
-- program and action, the fields as received (form-encoded), the answer's
-- error code, the milliseconds the request took, its Idempotency-Key (NULL
-- without one) and whether it was answered from ZQM00050 (repetida 1). A kept
-- save's row is written in its transaction; any other after its answer.
-- Rows older than the site setting DIASDIARIO are deleted.
CREATE TABLE ZQM00051 (
    id                      BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    momento                 BIGINT NOT NULL,
    fecha                   VARCHAR(23) NOT NULL,
    dispositivo             VARCHAR(100) NOT NULL,
    programa                VARCHAR(20) NOT NULL,
    accion                  VARCHAR(50) NOT NULL,
    campos                  MEDIUMTEXT NOT NULL,
    codigo                  INTEGER NOT NULL,
    milisegundos            INTEGER NOT NULL,
    clave                   VARCHAR(255),
    repetida                INTEGER NOT NULL
) ENGINE=InnoDB;
CREATE INDEX zqm00051_momento_ix ON ZQM00051 (momento);
CREATE INDEX zqm00051_dispositivo_ix ON ZQM00051 (dispositivo, momento);
