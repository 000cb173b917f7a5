      * Customer master file: one fixed-length record of 60 bytes per
      * customer, IBM037.
       01  CUSTOMER-MASTER.
           05  CUST-NUMBER            PIC X(6).
           05  CUST-NAME              PIC X(22).
           05  CUST-CITY              PIC X(12).
           05  CUST-BALANCE           PIC S9(5)V99.
           05  CUST-CREDIT-LIMIT      PIC S9(7)V99 COMP-3.
           05  CUST-ORDERS            PIC S9(9) COMP.
           05  FILLER                 PIC X(4).
