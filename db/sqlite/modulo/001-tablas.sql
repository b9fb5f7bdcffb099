-- Step 1 of the mobile module's tables (SQLite): the tables the scanner
-- programs read and write (header states, picks, packing lists, stock
-- movements by location, devices and their assignments, categories,
-- locations, device operations).  `deposito instalar` runs it once, on a
-- database that already holds the host system's tables (schema.sql).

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
