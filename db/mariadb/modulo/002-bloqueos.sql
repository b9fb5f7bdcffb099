-- Step 2 (MariaDB): the lock table of the saves and undos, added after the
-- first tables.

-- Locks of the saves and undos: one row per document (clase = the kind of
-- work: 1 receiving, 2 picking, 3 outgoing; clave = the document's code) and
-- per article's stock ledger (clase 14, clave = the article's code). A save
-- writes the row inside its transaction: the row lock holds back the other
-- writers of the same document on this server, and on a Galera cluster the
-- written row makes two units on two nodes meet at the commit, where one of
-- them fails whole (a row only read FOR UPDATE would not).
CREATE TABLE IF NOT EXISTS ZQMBLOQUEOS (
    clase                   INT NOT NULL,
    clave                   INT NOT NULL,
    veces                   BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (clase, clave)
) ENGINE=InnoDB;
