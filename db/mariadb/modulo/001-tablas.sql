-- Step 1 of the mobile module's tables (MariaDB): the tables the scanner
-- programs read and write (header states, picks, packing lists, stock
-- movements by location, devices and their assignments, categories,
-- locations, device operations).  `deposito instalar` runs it once, on a
-- database that already holds the host system's tables (schema.sql).
--
-- MariaDB commits each CREATE by itself: a step cut short leaves what it
-- made, and is run again whole by the next `deposito instalar`; IF NOT
-- EXISTS lets that second run finish it.

-- Registered hand-held devices.  nombre is the device cookie value.
CREATE TABLE IF NOT EXISTS ZQM00001 (
    codigo                  INT NOT NULL,
    nombre                  VARCHAR(100),
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;
CREATE UNIQUE INDEX IF NOT EXISTS zqm00001_nombre_ux ON ZQM00001 (nombre);

-- Receiving header state, one row per receiving document.
CREATE TABLE IF NOT EXISTS ZQM00002 (
    codigo                  INT NOT NULL,
    estado                  INT,
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;

-- Receiving picks: one row per line saved by a device.
CREATE TABLE IF NOT EXISTS ZQM00003 (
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
CREATE INDEX IF NOT EXISTS zqm00003_estado_ix ON ZQM00003 (codigo, estado, articulo);

-- Packing list of a receiving document (expected quantities).
CREATE TABLE IF NOT EXISTS ZQM00004 (
    codigo                  INT NOT NULL,
    articulo                INT NOT NULL,
    prioridad               INT,
    cantidad                DECIMAL(15,4),
    fila                    BIGINT INVISIBLE NOT NULL AUTO_INCREMENT,
    PRIMARY KEY (fila)
) ENGINE=InnoDB;
CREATE INDEX IF NOT EXISTS zqm00004_codigo_ix ON ZQM00004 (codigo, articulo);

-- Reservation header state, one row per reservation.
CREATE TABLE IF NOT EXISTS ZQM00005 (
    codigo                  INT NOT NULL,
    fecha                   INT,
    estado                  INT,
    fechapedido_factura     INT,
    fecharecepcion_factura  INT,
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;

-- Reservation picks: one row per pick saved by a device.
CREATE TABLE IF NOT EXISTS ZQM00006 (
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
CREATE INDEX IF NOT EXISTS zqm00006_estado_ix ON ZQM00006 (codigo, estado, articulo);

-- Shipping label data of a reservation.
CREATE TABLE IF NOT EXISTS ZQM00007 (
    codigo                  INT NOT NULL,
    destinatario            VARCHAR(200),
    dir_entrega1            VARCHAR(200),
    dir_entrega2            VARCHAR(200),
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;

-- Documents assigned to devices.  dispositivo is ZQM00001.codigo;
-- tipo_operativa 1 receiving, 2 reservation picking, 3 outgoing work.
-- A document may be assigned to several devices.
CREATE TABLE IF NOT EXISTS ZQM00009 (
    codigo                  INT NOT NULL,
    dispositivo             INT NOT NULL,
    tipo_operativa          INT NOT NULL,
    fila                    BIGINT INVISIBLE NOT NULL AUTO_INCREMENT,
    PRIMARY KEY (fila)
) ENGINE=InnoDB;
CREATE INDEX IF NOT EXISTS zqm00009_dispositivo_ix ON ZQM00009 (dispositivo, tipo_operativa, codigo);
CREATE INDEX IF NOT EXISTS zqm00009_codigo_ix ON ZQM00009 (codigo);

-- Outgoing document header state, one row per outgoing document; reserva
-- is the reservation the document was made from (0 when none).
CREATE TABLE IF NOT EXISTS ZQM00010 (
    codigo                  INT NOT NULL,
    estado                  INT,
    reserva                 INT,
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;

-- Outgoing document picks: one row per pick saved by a device.
CREATE TABLE IF NOT EXISTS ZQM00011 (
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
CREATE INDEX IF NOT EXISTS zqm00011_estado_ix ON ZQM00011 (codigo, estado, articulo);

-- Category of each article (codigo is the article code).
CREATE TABLE IF NOT EXISTS ZQM00012 (
    codigo                  INT NOT NULL,
    categoria               INT,
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;
CREATE INDEX IF NOT EXISTS zqm00012_categoria_ix ON ZQM00012 (categoria);

-- Stock movements by location.  tipo 1 puts goods into the location, -1
-- takes them out; the stock of an article at a location is
-- SUM(cantidad*tipo).  codigo is reserved as MAX+1 by inserting a row that
-- holds only the key.
CREATE TABLE IF NOT EXISTS ZQM00014 (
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
CREATE INDEX IF NOT EXISTS zqm00014_articulo_ix ON ZQM00014 (articulo, ubicacion);
CREATE INDEX IF NOT EXISTS zqm00014_oper_ix ON ZQM00014 (codigo_oper, tipo_oper);

-- Warehouse locations; barcode is the location code as scanned.
CREATE TABLE IF NOT EXISTS ZQM00015 (
    codigo                  INT NOT NULL,
    barcode                 VARCHAR(50),
    descripcion             VARCHAR(100),
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;
CREATE UNIQUE INDEX IF NOT EXISTS zqm00015_barcode_ux ON ZQM00015 (barcode);

-- Categories.
CREATE TABLE IF NOT EXISTS ZQM00016 (
    codigo                  INT NOT NULL,
    nombre                  VARCHAR(100),
    barcode                 VARCHAR(50),
    PRIMARY KEY (codigo)
) ENGINE=InnoDB;
CREATE INDEX IF NOT EXISTS zqm00016_barcode_ix ON ZQM00016 (barcode);

-- Per-client receiving settings (cod is PXD00004.cod).
CREATE TABLE IF NOT EXISTS ZQM00021 (
    cod                     INT NOT NULL,
    pedir_categoria         INT,
    PRIMARY KEY (cod)
) ENGINE=InnoDB;

-- Device operations per document, kind, header state and device.
-- fecha is 'yyyymmdd' and hora 'hh:mm:ss', both as text.
CREATE TABLE IF NOT EXISTS ZQM00040 (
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
CREATE TABLE IF NOT EXISTS ZQM00041 (
    cliente                 VARCHAR(200),
    cantidading             INT,
    cantidadres             INT,
    cantidadsal             INT,
    fila                    BIGINT INVISIBLE NOT NULL AUTO_INCREMENT,
    PRIMARY KEY (fila)
) ENGINE=InnoDB;

-- Validity stamps of tables (not used by the programs' configuration),
-- with the unique index the programs give it when they create it.
CREATE TABLE IF NOT EXISTS TABLESUPDATE (
    tabla                   VARCHAR(100),
    vigencia                VARCHAR(20),
    fila                    BIGINT INVISIBLE NOT NULL AUTO_INCREMENT,
    PRIMARY KEY (fila)
) ENGINE=InnoDB;
CREATE UNIQUE INDEX IF NOT EXISTS TABLESUPDATEpx ON TABLESUPDATE (tabla);
