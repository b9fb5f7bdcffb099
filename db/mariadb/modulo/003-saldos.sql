-- Step 3: stock balances by article and location (ZQM00017), kept by
-- triggers on the ledger ZQM00014, filled from the movements already there.
-- MariaDB commits each statement that creates a table or a trigger: stop the
-- programs and the host's writers to the ledger while it runs (seconds for
-- millions of movements). Every statement may run again (after a stop half
-- way, or in two runs at once): what exists is kept, and the balances are set
-- to the ledger's sums, not added to.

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
CREATE TABLE IF NOT EXISTS ZQM00017 (
    articulo                INT NOT NULL,
    ubicacion               VARCHAR(50) NOT NULL,
    ubicacion_nula          SMALLINT NOT NULL,
    saldo                   DECIMAL(30,4) NOT NULL,
    PRIMARY KEY (articulo, ubicacion, ubicacion_nula)
) ENGINE=InnoDB;

CREATE TRIGGER IF NOT EXISTS zqm00014_saldo_alta AFTER INSERT ON ZQM00014 FOR EACH ROW
    INSERT INTO ZQM00017 (articulo, ubicacion, ubicacion_nula, saldo)
    SELECT NEW.articulo, COALESCE(NEW.ubicacion, ''), NEW.ubicacion IS NULL,
           NEW.cantidad*NEW.tipo
    FROM DUAL WHERE NEW.articulo IS NOT NULL AND NEW.cantidad*NEW.tipo IS NOT NULL
    ON DUPLICATE KEY UPDATE saldo = saldo + VALUES(saldo);

CREATE TRIGGER IF NOT EXISTS zqm00014_saldo_cambio_antes AFTER UPDATE ON ZQM00014 FOR EACH ROW
    UPDATE ZQM00017 SET saldo = saldo - OLD.cantidad*OLD.tipo
    WHERE articulo = OLD.articulo AND ubicacion = COALESCE(OLD.ubicacion, '')
      AND ubicacion_nula = (OLD.ubicacion IS NULL) AND OLD.cantidad*OLD.tipo IS NOT NULL;

CREATE TRIGGER IF NOT EXISTS zqm00014_saldo_cambio AFTER UPDATE ON ZQM00014 FOR EACH ROW
    FOLLOWS zqm00014_saldo_cambio_antes
    INSERT INTO ZQM00017 (articulo, ubicacion, ubicacion_nula, saldo)
    SELECT NEW.articulo, COALESCE(NEW.ubicacion, ''), NEW.ubicacion IS NULL,
           NEW.cantidad*NEW.tipo
    FROM DUAL WHERE NEW.articulo IS NOT NULL AND NEW.cantidad*NEW.tipo IS NOT NULL
    ON DUPLICATE KEY UPDATE saldo = saldo + VALUES(saldo);

CREATE TRIGGER IF NOT EXISTS zqm00014_saldo_baja AFTER DELETE ON ZQM00014 FOR EACH ROW
    UPDATE ZQM00017 SET saldo = saldo - OLD.cantidad*OLD.tipo
    WHERE articulo = OLD.articulo AND ubicacion = COALESCE(OLD.ubicacion, '')
      AND ubicacion_nula = (OLD.ubicacion IS NULL) AND OLD.cantidad*OLD.tipo IS NOT NULL;

-- The balances of the movements already in the ledger.
INSERT INTO ZQM00017 (articulo, ubicacion, ubicacion_nula, saldo)
SELECT articulo, COALESCE(ubicacion, ''), CASE WHEN ubicacion IS NULL THEN 1 ELSE 0 END,
       SUM(cantidad*tipo)
FROM ZQM00014
WHERE articulo IS NOT NULL AND cantidad*tipo IS NOT NULL
GROUP BY articulo, ubicacion
ON DUPLICATE KEY UPDATE saldo = VALUES(saldo);
