# fcgiwrap as www-data, four processes (one would serve one request at a time),
# on the socket nginx passes requests to; -f sends the programs' standard error
# (their error lines) to nginx's error log
spawn-fcgi -s /run/deposito/fcgiwrap.sock -M 0660 -u www-data -g www-data \
    -U www-data -G www-data -- /usr/sbin/fcgiwrap -f -c 4
